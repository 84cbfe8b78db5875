import { mount } from 'svelte';
import MainPage from './workflow/MainPage.svelte';

mount(MainPage, { target: document.getElementById('app')! });
