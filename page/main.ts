import { mount } from 'svelte';
import './style/base.css';
import './style/main.css';
import './style/settings.css';
import './style/dialogs.css';
import MainPage from './workflow/MainPage.svelte';

mount(MainPage, { target: document.getElementById('app')! });
